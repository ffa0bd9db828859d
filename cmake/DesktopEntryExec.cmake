# The Exec= value of a desktop entry that starts `program` (an absolute path), in `out`.
# The bare path when it holds nothing the desktop-entry format reserves: xdg-open's generic
# mode (xdg-utils 1.1, Debian 12) takes the first word of Exec literally, quotes and all, and
# then fails with "Permission denied". Any other path is quoted, with `"`, `` ` ``, `$` and `\`
# escaped and every backslash escaped once more because the value is a desktop-entry string.
# A "%" is doubled either way, since it would start a field code.
function(vesk_desktop_exec program out)
  string(REPLACE "%" "%%" program "${program}")
  if(NOT program MATCHES "[ \t\n\"'\\\\<>~|&;\$*?#()`]")
    set(${out} "${program}" PARENT_SCOPE)
    return()
  endif()
  string(REPLACE "\\" "\\\\" quoted "${program}")
  string(REPLACE "\"" "\\\"" quoted "${quoted}")
  string(REPLACE "`" "\\`" quoted "${quoted}")
  string(REPLACE "\$" "\\\$" quoted "${quoted}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "\n" "\\n" quoted "${quoted}")
  set(${out} "\"${quoted}\"" PARENT_SCOPE)
endfunction()
