// The machine's text files with one failure injected: the n-th line written to a created file
// fails, as a write does on a full disk, without the file underneath knowing it; or the n-th line
// read fails, as a read does when the medium is pulled out or the memory runs out.
#pragma once

#include <cerrno>
#include <new>

#include "platform/catalogue_files/posix_text_files.h"

namespace tarvel::testing {

class FailingTextFiles : public platform::TextFiles {
public:
    explicit FailingTextFiles(int failingLine, int32_t error = ENOSPC)
        : failingLine_(failingLine), error_(error)
    {
    }

    int32_t OpenTextFile(const std::string& path, platform::IoMode mode,
                         std::unique_ptr<platform::TextStream>& stream) override
    {
        return real_.OpenTextFile(path, mode, stream);
    }

    int32_t CreateTextFile(const std::string& path,
                           std::unique_ptr<platform::TextStream>& stream) override
    {
        std::unique_ptr<platform::TextStream> real;
        if (const int32_t error = real_.CreateTextFile(path, real); error != 0) return error;
        stream = std::make_unique<Stream>(std::move(real), failingLine_, error_);
        return 0;
    }

private:
    class Stream : public platform::TextStream {
    public:
        Stream(std::unique_ptr<platform::TextStream> real, int failingLine, int32_t error)
            : real_(std::move(real)), failingLine_(failingLine), error_(error)
        {
        }
        int32_t ReadLine(std::string& line) override { return real_->ReadLine(line); }
        bool AtEndOfStream() override { return real_->AtEndOfStream(); }
        int32_t WriteLine(std::string_view line) override
        {
            return ++written_ == failingLine_ ? error_ : real_->WriteLine(line);
        }
        int32_t Close() override { return real_->Close(); }
        platform::PreviousFile AfterFailedClose() const override
        {
            return real_->AfterFailedClose();
        }

    private:
        std::unique_ptr<platform::TextStream> real_;
        int failingLine_;
        int32_t error_;
        int written_ = 0;
    };

    platform::PosixTextFiles real_;
    int failingLine_;
    int32_t error_;
};

// How a read fails: with an error number, or by running out of memory.
enum class ReadFailure { Error, OutOfMemory };

// The n-th line read from any file opened through it fails, once; the count runs over every file.
class FailingReads : public platform::TextFiles {
public:
    FailingReads(int failingRead, ReadFailure failure, int32_t error = EIO)
        : failingRead_(failingRead), failure_(failure), error_(error)
    {
    }

    int32_t OpenTextFile(const std::string& path, platform::IoMode mode,
                         std::unique_ptr<platform::TextStream>& stream) override
    {
        std::unique_ptr<platform::TextStream> real;
        if (const int32_t error = real_.OpenTextFile(path, mode, real); error != 0) return error;
        stream = std::make_unique<Stream>(std::move(real), *this);
        return 0;
    }

    int32_t CreateTextFile(const std::string& path,
                           std::unique_ptr<platform::TextStream>& stream) override
    {
        return real_.CreateTextFile(path, stream);
    }

private:
    class Stream : public platform::TextStream {
    public:
        Stream(std::unique_ptr<platform::TextStream> real, FailingReads& files)
            : real_(std::move(real)), files_(files)
        {
        }
        int32_t ReadLine(std::string& line) override
        {
            if (++files_.reads_ != files_.failingRead_) return real_->ReadLine(line);
            if (files_.failure_ == ReadFailure::OutOfMemory) throw std::bad_alloc();
            return files_.error_;
        }
        bool AtEndOfStream() override { return real_->AtEndOfStream(); }
        int32_t WriteLine(std::string_view line) override { return real_->WriteLine(line); }
        int32_t Close() override { return real_->Close(); }

    private:
        std::unique_ptr<platform::TextStream> real_;
        FailingReads& files_;
    };

    platform::PosixTextFiles real_;
    int failingRead_;
    ReadFailure failure_;
    int32_t error_;
    int reads_ = 0;
};

}  // namespace tarvel::testing
