// The --ansi-code-page option: the system ANSI code page that chapter titles
// outside UTF-8 are read in.
#pragma once

// Puts the code page in place before the plug-in is loaded. The stand-in
// lets the host choose it; a Windows system has its own, which a host cannot
// change, so there a different one is only warned about. False (with the
// error printed) when the run cannot go on.
bool ApplyAnsiCodePage(unsigned codePage);
