#pragma once

// Makes the application speak Czech where the toolkit speaks for it: the
// standard dialogs' labels and buttons and the edits' context menus from Qt's
// Czech translation (Debian's qt6-translations-l10n), and numbers in the
// toolkit's own widgets in the Czech locale. False when the translation is not
// installed; the toolkit's texts then stay English and everything else works.
bool installCzechLanguage();
