// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "menu_entry.h"

#include <QString>

// The sh script that Nautilus and Caja run for one entry: it starts program (with the
// entry's switch) in the background, once for each selected file, or once with every
// selected item for an entry of the whole selection, and tells the user about the items
// it had to refuse. urisVariable names the environment variable in which
// the file manager lists the selection as URIs, one a line. markerLine goes right after
// the "#!/bin/sh" line.
QString MenuScriptText(const MenuEntry& entry, const QString& markerLine, const QString& program, const char* urisVariable);
