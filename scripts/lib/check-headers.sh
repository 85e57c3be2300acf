#!/usr/bin/env bash
# The portable core must build without any Windows header: only app/, win/ and *_win.* files (and the
# Windows-only test driver) may include one.
set -euo pipefail
cd "$(dirname "$0")/../.."
pattern='#[[:space:]]*include[[:space:]]*[<"](windows|winuser|winbase|windef|winnt|winhttp|shellapi|shlobj|commctrl|ole2|oleidl|exdisp|mshtml|objbase|wininet|winreg|shlwapi|psapi|tlhelp32)\.h[>"]'
bad=$(git ls-files -co --exclude-standard -- '*.h' '*.hpp' '*.cpp' '*.cc' '*.c' \
      | grep -v -E '^(app/|win/|tests/e2e/|bench/win/)' | grep -v -E '_win\.(h|hpp|cpp|cc|c)$' \
      | xargs -r grep -l -i -E "$pattern" || true)
if [ -n "$bad" ]; then
  echo "Windows headers in portable files:"; echo "$bad"; exit 1
fi
echo "header check: portable core is free of Windows headers"
