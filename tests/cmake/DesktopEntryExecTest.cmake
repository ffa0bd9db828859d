# cmake -P: the Exec= values that `make install` writes into the desktop entries.
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/DesktopEntryExec.cmake")

set(failures 0)
function(expect program expected)
  vesk_desktop_exec("${program}" got)
  if(NOT got STREQUAL expected)
    message(SEND_ERROR "${program}: Exec=${got}, expected Exec=${expected}")
  endif()
endfunction()

# A plain path stays bare, so that xdg-open's generic mode can run it.
expect("/home/ana/.local/lib/vesk/bin/vesk" "/home/ana/.local/lib/vesk/bin/vesk")
expect("/opt/vesk-1.2_b+c,d=e/bin/vesk" "/opt/vesk-1.2_b+c,d=e/bin/vesk")
# A field code's "%" is doubled.
expect("/srv/100%/bin/vesk" "/srv/100%%/bin/vesk")
# Reserved characters are quoted; `"`, `` ` ``, `$` and `\` escaped, backslashes once more.
expect("/home/ana bell/bin/vesk" "\"/home/ana bell/bin/vesk\"")
expect("/home/it's/bin/vesk" "\"/home/it's/bin/vesk\"")
expect("/a\"b/vesk" "\"/a\\\\\"b/vesk\"")
expect("/a\$HOME/vesk" "\"/a\\\\\$HOME/vesk\"")
expect("/a`id`/vesk" "\"/a\\\\`id\\\\`/vesk\"")
expect("/a\\b/vesk" "\"/a\\\\\\\\b/vesk\"")
expect("/a;b/100%/vesk" "\"/a;b/100%%/vesk\"")
