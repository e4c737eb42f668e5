#pragma once

#include <QString>

// Where Qt keeps the user's own settings (QtProject.conf, where Qt's file dialogs keep their history,
// side bar and last folder) while tests run: never in the home of whoever runs them. The test main
// gives every test a fresh folder of its own (TestMain.cpp); a test that needs another for a while
// points Qt there and back.
namespace QtSettingsFolder {

// Points Qt's user settings at `folder`.
void use(const QString& folder);

// The folder Qt's user settings are kept in now.
QString current();

} // namespace QtSettingsFolder
