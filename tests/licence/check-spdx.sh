#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source, script, build and packaging file names its licence in its first lines.
# Prose, pictures, fuzz corpora and Debian's own metadata formats are left out.
# check-spdx.sh SOURCE_DIR
set -eu
cd "$1"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list() { git ls-files -z --cached --others --exclude-standard; }
else
  list() { find . -path ./.git -prune -o -type f -print0 | sed -z 's|^\./||'; }
fi
missing=$(list | tr '\0' '\n' | grep -v -E \
  '\.(png|svg|md|txt|supp)$|(^|/)corpus/|^LICENSE$|^\.|/\.gitignore$|^debian/(changelog|control|copyright|source/)|^build' \
  | while IFS= read -r f; do
      [ -f "$f" ] || continue
      head -n 5 "$f" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' || printf '%s\n' "$f"
    done)
if [ -n "$missing" ]; then
  echo "files without 'SPDX-License-Identifier: GPL-3.0-or-later' in their first five lines:"
  printf '%s\n' "$missing"
  exit 1
fi
echo "every source file carries the licence line"
