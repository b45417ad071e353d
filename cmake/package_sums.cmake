# cmake -DPACKAGE_DIR=<folder> -DSUMS=<file> -P package_sums.cmake
# Writes the SHA-256 of every file in the package, one "<sum>  <path>" line
# each with paths relative to the package and sorted, as sha256sum -c reads
# them: run it in a published package's folder to check it against a build
# of the same source.
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${PACKAGE_DIR} ${PACKAGE_DIR}/*)
list(SORT files)
set(lines "")
foreach(f ${files})
  file(SHA256 ${PACKAGE_DIR}/${f} sum)
  string(APPEND lines "${sum}  ${f}\n")
endforeach()
file(WRITE ${SUMS}.new "${lines}")
file(COPY_FILE ${SUMS}.new ${SUMS} ONLY_IF_DIFFERENT)
file(REMOVE ${SUMS}.new)
