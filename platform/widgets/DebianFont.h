#pragma once

// Makes Debian's default face, DejaVu Sans, at the toolkit's default size of 9
// points the application's font, whatever the machine's own fonts would pick.
// The window's tests and its pictures for the documentation measure their
// texts under it. Throws Exception when the face is not installed
// (fonts-dejavu-core), so that no measurement is taken under another one.
void useDebianFont();
