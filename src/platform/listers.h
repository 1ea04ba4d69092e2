// The window's hidden listing controls: the seam between the window's logic and the disk.
//
// Data flows one way, from the disk to the tree:
//
//   DriveLister      start-up reads Count() once and Entry(i) for each drive root.
//   DirectoryLister  SetPath(folder) -> ListCount() -> List(0 .. count-1), each the full path of
//                    one immediate subfolder. A successful SetPath raises Change, which the window
//                    answers by pointing the FileLister at the same folder.
//   FileLister       SetPath(folder), Pattern() -> ListCount() -> List(0 .. count-1), each the
//                    bare name of a matching file.
//
// Paths are byte strings in the lister's PathStyle. A directory entry is always the folder's path
// as it was set, with exactly one separator after it (a root keeps its own) and the subfolder's
// name: the text up to the last separator of any entry is therefore the key of the folder's node.
// A failed SetPath leaves the previous path, and what it lists, in place.
//
// Reading ahead: while an operation runs, the window names the folders it will set a lister to
// next, in the order it will set them, and asks before each whether its listing is there yet,
// pumping while it is not:
//
//   ReadAhead(a) ReadAhead(b) ... AwaitReadAhead(a) SetPath(a) ... AwaitReadAhead(b) SetPath(b)
//   ... ReleaseHeldFolder()
//
// A lister may read them on threads of its own and hand each listing over at its SetPath, whole,
// as read at some moment after it was named; what is never asked for is dropped at the release,
// which ends the operation (or a Stop, a Clear, the window's closing), and ForgetReadAhead drops
// the folders of a subtree the tree no longer holds. Naming changes nothing else: a lister that
// reads nothing ahead (the default) lists exactly as one that does.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tarvel::platform {

// How paths are written: Windows drive roots such as C:\ and "\" between names, or POSIX mount
// points such as / and /media/usb/ with "/" between names.
enum class PathStyle { Windows, Posix };

constexpr char Separator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

// The drive roots of the machine, in the order the window lists them.
class DriveLister {
public:
    virtual ~DriveLister() = default;
    virtual PathStyle Style() const = 0;
    virtual int32_t Count() = 0;
    // Windows: an entry whose first character is the drive letter, such as "c: [SYSTEM]".
    // POSIX: the mount point itself, such as "/" or "/media/usb".
    virtual std::string Entry(int32_t i) = 0;
};

// Lists the immediate subfolders of one folder.
class DirectoryLister {
public:
    virtual ~DirectoryLister() = default;
    virtual PathStyle Style() const = 0;

    // Points the lister at a folder. False, with the previous path kept, when the text is not an
    // existing, readable folder (the empty string never is). Raises Change on success.
    bool SetPath(std::string_view path)
    {
        if (!Open(path)) return false;
        if (Change) Change();
        return true;
    }
    virtual const std::string& Path() const = 0;
    virtual int32_t ListCount() = 0;
    // The full path of subfolder i, 0 <= i < ListCount(); empty outside that range.
    virtual std::string List(int32_t i) = 0;
    // The same, appended to a string of the caller's: a reader of many entries writes them one
    // after another into one buffer, whose room it uses again for the next folder.
    virtual void AppendList(int32_t i, std::string& to) { to += List(i); }
    // The path will be set soon, after the ones named before it. False when the lister takes
    // no more names now.
    virtual bool ReadAhead(std::string_view /*path*/) { return false; }
    // The same, and a number (or 0: none) by which AskedPath gives the path back while it waits
    // to be set: the window need not make a long path again to ask for it.
    virtual bool ReadAheadNumbered(std::string_view path, uint64_t& number)
    {
        number = 0;
        return ReadAhead(path);
    }
    // The path named with the number, as long as it waits to be set; empty otherwise. The view
    // lives until the next call to the lister.
    virtual std::string_view AskedPath(uint64_t /*number*/) const { return {}; }
    // Whether SetPath(path) can take its listing without waiting on the disk: false when a read
    // ahead of it is still under way after waiting up to `wait`, so that the window pumps and asks
    // again. A lister whose reads are slow may begin a read of the path for it (named or not).
    virtual bool AwaitReadAhead(std::string_view /*path*/, std::chrono::milliseconds /*wait*/)
    {
        return true;
    }
    // The folders at or below the key (a path ending in its separator) will not be asked for.
    virtual void ForgetReadAhead(std::string_view /*key*/) {}
    // Lets go of any folder the lister keeps open between calls, and of everything read ahead,
    // once an operation has ended, so that the medium can be ejected: no thread of the lister
    // runs, and no folder is open, once it returns; but for a read stuck on a stalled disk,
    // whose thread closes its folders and ends when the system's call returns. It returns within
    // milliseconds.
    virtual void ReleaseHeldFolder() {}

    std::function<void()> Change;

protected:
    virtual bool Open(std::string_view path) = 0;
};

// Lists the files of one folder whose names match the pattern.
class FileLister {
public:
    virtual ~FileLister() = default;
    virtual PathStyle Style() const = 0;

    // Same contract as DirectoryLister::SetPath, without a notification. A lister may read the
    // entries then, or when first asked for (following the directory lister, which has just
    // read the folder, then costs no second check).
    virtual bool SetPath(std::string_view path) = 0;
    virtual const std::string& Path() const = 0;
    // Wildcard patterns separated by ";". Changing the path leaves the pattern as it is.
    virtual const std::string& Pattern() const = 0;
    virtual void SetPattern(std::string_view pattern) = 0;
    virtual int32_t ListCount() = 0;
    // The bare name of matching file i, 0 <= i < ListCount(); empty outside that range.
    virtual std::string List(int32_t i) = 0;
    // As DirectoryLister's.
    virtual bool ReadAhead(std::string_view /*path*/) { return false; }
    virtual bool ReadAheadNumbered(std::string_view path, uint64_t& number)
    {
        number = 0;
        return ReadAhead(path);
    }
    virtual std::string_view AskedPath(uint64_t /*number*/) const { return {}; }
    virtual bool AwaitReadAhead(std::string_view /*path*/, std::chrono::milliseconds /*wait*/)
    {
        return true;
    }
    virtual void ForgetReadAhead(std::string_view /*key*/) {}
    virtual void ReleaseHeldFolder() {}
};

}  // namespace tarvel::platform
