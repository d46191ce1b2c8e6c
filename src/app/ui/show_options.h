#pragma once
// Opening the Options window for the running program.

#include <string>

#include "app/global_option.h"
#include "app/ui/options_hooks.h"
#include "app/ui/user_dialogs.h"

namespace corvane::app::ui {

// Opens the Options window modally on `page` (TOptionsForm::Page) with the
// current settings, takes them back when it closes with "确定", and saves the
// login and per-user files whether or not it did. True for "确定".
bool ShowOptions(int page, TGlobalOption& options, const std::string& own_domain, const OptionsHooks& hooks,
                 UserDialogs& dialogs);

}  // namespace corvane::app::ui
