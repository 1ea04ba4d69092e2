// The text-file component: 8-bit text files read and written line by line, the seam between the
// catalogue procedures and the disk.
//
//   writing  CreateTextFile(path) -> WriteLine(line) ... -> Close()
//   reading  OpenTextFile(path, Read) -> while !AtEndOfStream(): ReadLine(line) ... -> Close()
//
// Every operation returns an error number: 0 for success, otherwise the system's number for the
// step that failed (an errno value here) or one of the component's own below; ErrorText gives its
// reason for the user. Lines are byte strings; WriteLine adds carriage return and line feed,
// ReadLine takes off a line feed and the carriage return before it. A stream dropped without Close
// is released: a file being created is then abandoned, and the file it was to replace stays as it
// was. Only regular files are opened or replaced: a device, a FIFO, a socket or a folder is refused
// before it is opened, so that nothing blocks and nothing is read from or written to it. A file
// that looks regular yet can block (a pseudo-file of the kernel) is read without waiting: a read
// it has no data for fails with kNoDataNow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tarvel::platform {

// The component's own error numbers; the system's are positive.
constexpr int32_t kNotRegularFile = -2;  // the file to open or replace is no regular file
constexpr int32_t kLineTooLong = -3;     // a line read is longer than kLongestLine
constexpr int32_t kNoDataNow = -4;       // the file would block a read: it has no data to give now
constexpr int32_t kFileLocked = -5;  // another process kept the file locked while the call waited
constexpr int32_t kNoRoomToOverwrite = -6;  // too little free space to write a file over in place

// The longest line ReadLine gives: a longer one fails it with kLineTooLong, once no more than that
// many bytes of it and one read block have been read, so that no file can make a read grow without
// bound. No line of a catalogue comes near it: a name a file system gives is at most 255 bytes and
// a path 4,096, and the tree's label editor takes at most 32,767 characters (98,301 bytes in
// UTF-8); the catalogue writer keeps to it whatever a node holds.
constexpr size_t kLongestLine = size_t{1} << 20;

// How an existing file is opened, by the component's own numbers.
enum class IoMode { Read = 1, Write = 2, Append = 8 };

// What a failed Close left of the file a created stream was to replace. Most failures leave it as
// it was; a file written in place can have been written over before the failure, and its previous
// content is then written back.
enum class Previous {
    Kept,            // never touched
    WrittenBack,     // written over, then given its previous content again, byte for byte
    NotWrittenBack,  // written over, and writing its previous content back failed too
};
struct PreviousFile {
    Previous state = Previous::Kept;
    int32_t error = 0;  // why it could not be written back
};

class TextStream {
public:
    virtual ~TextStream() = default;
    virtual int32_t ReadLine(std::string& line) = 0;
    // The same read, but the line may be a view of the stream's own block, which saves a copy;
    // it is valid until the next read. A line the block does not hold whole is gathered in
    // spare, which the view then names.
    virtual int32_t ReadLineView(std::string_view& line, std::string& spare)
    {
        const int32_t error = ReadLine(spare);
        line = spare;
        return error;
    }
    virtual bool AtEndOfStream() = 0;
    // The bytes of a file being read that the next reads may still give, as far as the stream
    // can tell; 0 when it cannot. Only a hint, for sizing what the lines will fill: the file may
    // change while it is read.
    virtual uint64_t BytesLeftHint() const { return 0; }
    // Once a write has failed, every later write and the close fail with the same number, so
    // that a file missing lines is never passed off as complete.
    virtual int32_t WriteLine(std::string_view line) = 0;
    // A created file takes the place of the file it replaces only here, once it is complete and
    // on the disk.
    virtual int32_t Close() = 0;
    // After a Close that failed: what it left of the file this stream was to replace.
    virtual PreviousFile AfterFailedClose() const { return {}; }
};

class TextFiles {
public:
    virtual ~TextFiles() = default;
    // The file must exist and be a regular file.
    virtual int32_t OpenTextFile(const std::string& path, IoMode mode,
                                 std::unique_ptr<TextStream>& stream) = 0;
    // Replaces an existing regular file of that name.
    virtual int32_t CreateTextFile(const std::string& path,
                                   std::unique_ptr<TextStream>& stream) = 0;
};

// The reason for a failure, as the system words it.
std::string ErrorText(int32_t error);

}  // namespace tarvel::platform
