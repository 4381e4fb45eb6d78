#pragma once
#include "base/program_document.h"
#include "base/question.h"
#include "base/safe_file_writer.h"
#include "base/version_info.h"

#include <QString>

class Host;

// The lowest slice of the application's state: what every layer may reach. Each
// layer above adds its own slice by deriving from the one below, so a module sees
// its own layer's state and what lies beneath, never what lies above.
struct BaseContext {
    explicit BaseContext(Host& host_);
    BaseContext(const BaseContext&) = delete;
    BaseContext& operator=(const BaseContext&) = delete;

    Host& host;             // the window, or a headless stand-in
    QString data_folder;    // folder of dnc.ini, with its trailing delimiter
    QString install_folder; // the executable's folder, with its trailing delimiter
    VersionInfo version;    // product name and version, compiled in

    ProgramDocument document; // the program in the editor
    Questions questions;      // what the operator is asked; the host shows and answers it

    QString ini_path() const { return data_folder + QStringLiteral("dnc.ini"); }

    // A failure a test plants in the files this context writes; empty in use.
    WriteFault write_fault;
};
