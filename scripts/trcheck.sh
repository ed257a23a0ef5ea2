#!/usr/bin/env bash
# Counts the window texts lupdate extracts from src/gui and lists calls that
# show a bare string literal (not wrapped in tr(), translate() or a
# QT_TRANSLATE_NOOP table), so a text a translation could not reach shows up
# before a translator misses it.  Exits 1 when such a call is found.
#
#   scripts/trcheck.sh [FOLDER...]     (default: every folder under src/gui)
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate="$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)"
if [ $# -eq 0 ]; then set -- src/gui/*/; fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$lupdate" -silent -I src "$@" -ts "$work/all.ts" >/dev/null
echo "lupdate: $(grep -c '<source>' "$work/all.ts") texts in $(grep -c '<name>' "$work/all.ts") contexts"

# Calls whose text argument is shown to the user; object names, store keys and
# file patterns go through other calls.
shown='setText|setWindowTitle|setToolTip|setStatusTip|setAccessibleName|setLabelText|setPlaceholderText|addAction|addMenu|addTab|setTabText|showMessage|MessageDlg|QMessageBox::[a-z]+|new QLabel|new QPushButton|new QCheckBox|new QRadioButton|new QGroupBox|new QAction|new QFileDialog'
if grep -rnE "($shown)\((QStringLiteral\()?\"[^\"]*[A-Za-z][^\"]*\"" --include='*.cpp' "$@" \
     | grep -vE 'tr\("|translate\(' ; then
  echo "texts above are shown without tr()" >&2
  exit 1
fi
echo "no shown text outside tr()"
