# Writes the input package's description: the template with one constant line for every code of
# the input layer's own name lists (iac.h, imapfn.h). Run as
# cmake -DTEMPLATE=<pkg.in> -DOUT=<pkg> -DHEADERS=<h1>,<h2> -P InputPackage.cmake
set(lines "")
string(REPLACE "," ";" headers "${HEADERS}")
foreach(header IN LISTS headers)
  # The list rows end in line continuations, so names are matched in the whole text.
  file(READ ${header} source)
  string(REGEX MATCHALL "X\\((IAC|IMAP)_[A-Z0-9_]+," rows "${source}")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^X\\(([A-Z0-9_]+),$" "\\1" name "${row}")
    string(APPEND lines "#define ${name}\n")
  endforeach()
endforeach()
file(READ ${TEMPLATE} text)
string(REPLACE "@INPUT_CONSTANTS@" "${lines}" text "${text}")
file(WRITE ${OUT}.tmp "${text}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
