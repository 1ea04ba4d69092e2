// The walks in index order that explore nodes (Expand all, and "*" before it opens the rows)
// name the folders they will read to the directory lister, in the store's order, and have the
// keys back from it; nested in such a walk, an exploration names nothing of its own.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/form1.h"
#include "disk/folders_ahead.h"

namespace tarvel {

class Form1::NamingFoldersAhead {
public:
    NamingFoldersAhead(Form1& form, FoldersAhead::Wanted wanted)
        : form_(form), ahead_(
                           form.TV.Nodes,
                           [&form](std::string_view key, uint64_t& number) {
                               return form.Directory.ReadAheadNumbered(key, number);
                           },
                           [&form](uint64_t number) { return form.Directory.AskedPath(number); },
                           std::move(wanted)),
          outer_(form.foldersNamed_)
    {
        ++form_.walksNamingAhead_;
        form_.foldersNamed_ = &ahead_;
    }
    // Also when a closed window unwinds the walk.
    ~NamingFoldersAhead()
    {
        --form_.walksNamingAhead_;
        form_.foldersNamed_ = outer_;
    }
    NamingFoldersAhead(const NamingFoldersAhead&) = delete;
    NamingFoldersAhead& operator=(const NamingFoldersAhead&) = delete;

    // The walk is at the index: the folders it will read past it are named.
    void From(int32_t index) { ahead_.From(index); }

private:
    Form1& form_;
    FoldersAhead ahead_;
    FoldersAhead* outer_;
};

}  // namespace tarvel
