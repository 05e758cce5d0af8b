#pragma once

#include <QString>

// The status texts and download outcomes that the download, the cloud sender
// and the long commands compose are the system's own words: the log, the
// stored outcomes and vr30-cli keep them. The window shows them in its
// language by recognising their known forms (fixed words with numbers, dates
// and names in between) and translating those through the catalogue, the
// arguments carried over and translated in turn where they are such texts
// themselves. A text of no known form is shown as it is.
QString TranslatedReport(const QString &text);
