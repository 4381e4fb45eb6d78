#pragma once
#include <QString>
#include <QStringList>

// Where an installed Velmora keeps what it ships, and where this user's own data goes.
struct InstalledPlaces {
    QString bin_folder;       // the installed programs' folder
    QString shared_folder;    // the default dnc.ini and the help pages that come with the program
    QString user_data_folder; // this user's data folder; empty when the system names none
};

// The places of this build: the install prefix compiled in, and the user's data
// location (~/.local/share/Velmora), the same for the window and the command line.
InstalledPlaces installed_places();

// True when the executable's folder is the installed programs' folder. Decided from the
// prefix compiled in, never from whether the folder can be written: root can write to
// /usr/bin, and a kiosk may run as root.
bool runs_installed(const QString& executable_folder, const QString& bin_folder);

// What seeding a data folder did.
struct SeedResult {
    QStringList copied; // files put in, relative to the folder, in the shared folder's order
    QString error;      // empty when the folder is ready for use
};

// Creates `folder` when it is missing and copies in every file of `shared_folder`
// (dnc.ini, help/...) that it lacks. A file already there is never touched, so the
// user's settings survive every start and every upgrade.
SeedResult seed_data_folder(const QString& folder, const QString& shared_folder);
