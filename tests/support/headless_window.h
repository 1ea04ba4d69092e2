// The window without a toolkit: Form1 over a made-up disk and a scripted toolkit. A test that saves
// or opens catalogues hands in the text files they go through; no others are given.
#pragma once

#include <string>
#include <vector>

#include "app/form1.h"
#include "support/fake_disk.h"
#include "support/no_text_files.h"
#include "support/scripted_toolkit.h"

namespace tarvel::testing {

struct HeadlessWindow {
    HeadlessWindow(platform::PathStyle style, std::vector<std::string> folders,
                   std::vector<std::string> driveEntries, std::string startFolder = {},
                   platform::TextFiles& textFiles = NoCatalogueFiles())
        : disk(style, std::move(folders)), drives(style, std::move(driveEntries)),
          directory(disk, std::move(startFolder)), files(disk),
          form(toolkit, drives, directory, files, textFiles)
    {
        toolkit.onClose = [this] { form.Form_Unload(); };
    }

    // Loads the window and chooses the drive list's entry with that text.
    void Open(const std::string& drive = {})
    {
        form.Form_Load();
        for (size_t i = 0; i < form.CBdrive.entries.size(); ++i)
            if (form.CBdrive.entries[i] == drive) form.CBdrive.listIndex = static_cast<int>(i);
        toolkit.log.clear();
    }

    // The texts of the children of a node, in order.
    std::vector<std::string> ChildTexts(Node node) const
    {
        std::vector<std::string> texts;
        for (Node child = node.Child(); child; child = child.Next())
            texts.emplace_back(child.Text());
        return texts;
    }

    Node NodeWithKey(const std::string& key) { return form.TV.Nodes.FindKey(key); }

    FakeDisk disk;
    FakeDriveLister drives;
    FakeDirectoryLister directory;
    FakeFileLister files;
    ScriptedToolkit toolkit;
    Form1 form;
};

}  // namespace tarvel::testing
