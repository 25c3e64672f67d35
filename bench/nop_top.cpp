// SPDX-License-Identifier: MIT
// A top that does nothing, so that the runner's own cost dominates.
int main() { return 0; }
