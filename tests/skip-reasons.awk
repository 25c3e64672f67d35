# SPDX-License-Identifier: MIT
# Run by ctest after the tests (CTestCustom.cmake): prints each skipped
# test with the reason it gave, which ctest's own summary leaves out, from
# the log of this run (FILE.tmp while ctest still writes it, else FILE). A
# GoogleTest skip gives its reason between "FILE:LINE: Skipped" and
# "[  SKIPPED ]"; a script says "... not run: REASON".
#   awk -v file=BUILD/Testing/Temporary/LastTest.log -f skip-reasons.awk
function add(name, why) {
  if (!((name, why) in seen)) {
    seen[name, why] = 1
    lines[++count] = "  " name ": " why
  }
}
function read(path,    line, test, reason, collecting) {
  if ((getline line < path) < 0) return 0
  do {
    if (line ~ /^[0-9]+\/[0-9]+ Test: /) {
      test = line
      sub(/^[0-9]+\/[0-9]+ Test: /, "", test)
    } else if (line ~ /: Skipped$/) {
      reason = ""
      collecting = 1
    } else if (collecting && line ~ /^\[  SKIPPED \]/) {
      collecting = 0
      add(test, reason)
    } else if (collecting && line ~ /[^ ]/) {
      reason = reason (reason == "" ? "" : " ") line
    } else if (line ~ / not run: / && line !~ /^Command: /) {
      add(test, line)
    }
  } while ((getline line < path) > 0)
  return 1
}
BEGIN {
  if (!read(file ".tmp")) read(file)
  if (count == 0) exit 0
  print "Skipped tests, and why:"
  for (i = 1; i <= count; i++) print lines[i]
}
