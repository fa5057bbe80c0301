// The library's message words: every dialog text is looked up by word and
// language with iemsg.
#pragma once

// Installs the built-in texts of every language (library start-up).
void IESetDefaultTranslationWords();
