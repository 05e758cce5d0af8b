/*
 * Turns what went wrong while reading a logger list into English sentences, which the caller
 * translates when it shows them. Each left-out entry gets one sentence naming its reason, and an
 * untrusted count gets one sentence saying how the list was taken instead. ListSentences puts the
 * count's sentence first and then one sentence per left-out entry, in the order of leftOut.
 * LeftOutSummary gives only the entry numbers on one line. An empty string stands for nothing to
 * say, and callers drop it.
 */
#include "ui/LoggerListText.h"

QString LeftOutSentence(const LeftOutLogger &entry)
{
    // Every reason shares this head, and each case below appends its own cause to it.
    const QString head = QStringLiteral("Entry %1 of the list is left out: ").arg(entry.number);
    switch (entry.reason) {
    case LeftOutLogger::Reason::NoPort:
        return head + QStringLiteral("it has no port");
    case LeftOutLogger::Reason::BadAddress:
        // The range is built from FirstSlaveAddress and LastSlaveAddress, so the sentence follows
        // those constants.
        return head + QStringLiteral("its address \"%1\" is not a whole number from %2 to %3")
                          .arg(entry.text)
                          .arg(FirstSlaveAddress)
                          .arg(LastSlaveAddress);
    case LeftOutLogger::Reason::UnknownModel:
        return head + QStringLiteral("its model \"%1\" is neither VR30 nor VR31").arg(entry.text);
    case LeftOutLogger::Reason::BeyondCount:
        return head + QStringLiteral("it lies beyond the list's count, %1").arg(entry.text);
    case LeftOutLogger::Reason::BeyondMost:
        return head + QStringLiteral("a list holds at most %1 loggers").arg(MostLoggers);
    }
    // Reached only for a reason value outside the enum, which yields an empty sentence.
    return {};
}

QString CountSentence(const LoggerList &list)
{
    // Both kept and left-out entries count here: 4 loggers kept plus 1 left out gives "its 5
    // numbered entries are taken".
    const int present = int(list.loggers.size() + list.leftOut.size());
    switch (list.count) {
    case LoggerList::Count::Clean:
        return {};
    case LoggerList::Count::Absent:
        return QStringLiteral("The list has no count: its %1 numbered entries are taken").arg(present);
    case LoggerList::Count::NotNumber:
        return QStringLiteral(
                   "The list's count \"%1\" is not a whole number: its %2 numbered entries are taken")
            .arg(list.countText)
            .arg(present);
    case LoggerList::Count::AboveMost:
        return QStringLiteral(
                   "The list's count %1 is above the %2 loggers a list holds: its %3 numbered entries "
                   "are taken")
            .arg(list.countText)
            .arg(MostLoggers)
            .arg(present);
    // Unlike the cases above, this one reports no fallback, only where the entries stop.
    case LoggerList::Count::PastEntries:
        return QStringLiteral("The list's count is %1, but its entries end at %2")
            .arg(list.countText)
            .arg(list.lastEntry);
    }
    return {};
}

QStringList ListSentences(const LoggerList &list)
{
    QStringList sentences;
    const QString count = CountSentence(list);
    // A clean count gives an empty sentence, so it is skipped and the list holds only sentences
    // worth showing.
    if (!count.isEmpty())
        sentences.append(count);
    for (const LeftOutLogger &entry : list.leftOut)
        sentences.append(LeftOutSentence(entry));
    return sentences;
}

QString LeftOutSummary(const LoggerList &list)
{
    if (list.leftOut.isEmpty())
        return {};
    QStringList numbers;
    for (const LeftOutLogger &entry : list.leftOut)
        numbers.append(QString::number(entry.number));
    // One entry reads "entry 3", and several read "entries 3, 5", joined with ", " in the order of
    // leftOut.
    return (numbers.size() == 1 ? QStringLiteral("Left out of the list: entry %1")
                                : QStringLiteral("Left out of the list: entries %1"))
        .arg(numbers.join(QStringLiteral(", ")));
}
