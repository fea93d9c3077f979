#!/usr/bin/env bash
# Installs a build into a temporary DESTDIR with prefix /usr and checks the installed tree:
# every file where the desktop expects it, and the files agreeing with each other.
# Usage: check_install.sh <build dir> <app id> <version> <source dir>
set -euo pipefail
build=$1 id=$2 version=$3 source=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_file() { [ -f "$root/usr/$1" ] || fail "missing /usr/$1"; }

desktop=share/applications/$id.desktop
metainfo=share/metainfo/$id.metainfo.xml
[ -x "$root/usr/bin/quillbox" ] || fail "missing executable /usr/bin/quillbox"
expect_file "$desktop"
expect_file "$metainfo"
expect_file share/mime/packages/quillbox.xml
expect_file share/man/man1/quillbox.1
expect_file share/icons/hicolor/128x128/apps/quillbox.png
if [ -f "$source/assets/icons/quillbox_icon.svg" ]; then
    expect_file share/icons/hicolor/scalable/apps/quillbox.svg
fi
[ "$failures" -eq 0 ] || exit 1

key() { sed -n "s/^$1=//p" "$root/usr/$desktop"; }
exec_line=$(key Exec)
[ "$exec_line" = "quillbox %f" ] || fail "Exec is '$exec_line'"
icon=$(key Icon)
compgen -G "$root/usr/share/icons/hicolor/*/apps/$icon.*" >/dev/null ||
    fail "Icon=$icon names no installed icon"
case ";$(key MimeType)" in
*";application/x-quillbox-database;"*) ;;
*) fail "MimeType does not list application/x-quillbox-database" ;;
esac
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$root/usr/$metainfo" ||
    fail "metainfo launchable does not name $id.desktop"
grep -q "<release version=\"$version\"" "$root/usr/$metainfo" ||
    fail "metainfo release is not version $version"

# The MIME package compiles, and gives *.qbxdb in any case (no "cs" flag) to our type.
if command -v update-mime-database >/dev/null; then
    cp -r "$root/usr/share/mime" "$work/mime"
    update-mime-database "$work/mime" >"$work/mime.log" 2>&1 || {
        cat "$work/mime.log"
        fail "update-mime-database"
    }
    grep -qx '50:application/x-quillbox-database:\*\.qbxdb' "$work/mime/globs2" ||
        fail "globs2 lacks a case-insensitive *.qbxdb rule: $(grep quillbox "$work/mime/globs2")"
    grep -q 'application/x-quillbox-database' "$work/mime/magic" || fail "no magic rule compiled"
else
    echo "note: update-mime-database not installed, MIME package not compiled"
fi

# The manual page formats without a warning.
if command -v groff >/dev/null; then
    warnings=$(groff -man -ww -z "$root/usr/share/man/man1/quillbox.1" 2>&1)
    [ -z "$warnings" ] || fail "manual page: $warnings"
fi

if command -v appstreamcli >/dev/null; then
    appstreamcli validate-tree --no-net "$root/usr" >"$work/tree.log" 2>&1 || {
        cat "$work/tree.log"
        fail "appstreamcli validate-tree"
    }
fi

[ "$failures" -eq 0 ] && echo "installed tree OK"
[ "$failures" -eq 0 ]
