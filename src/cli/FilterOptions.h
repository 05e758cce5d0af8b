#pragma once

#include "database/DataView.h"

#include <QString>
#include <QStringList>

// The Data tab's filters as options of vr30-cli (send, export):
//   --device ID  --tag ID  --from yyyy-MM-dd  --to yyyy-MM-dd  --hide-sent  --limit N
// "--name VALUE" and "--name=VALUE" are both accepted.

// Help lines for the usage text of a command that takes the filters.
extern const char *const FilterOptionsHelp;

// Takes the filter options out of args into filter; every other argument goes
// to rest, in order. Returns an error text for a bad or missing value, empty
// on success.
QString ParseFilterOptions(const QStringList &args, DataViewFilter *filter, QStringList *rest);
