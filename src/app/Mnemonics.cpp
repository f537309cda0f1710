/*
 * Gives each menu text that has no mnemonic a letter not yet in use, if it has one. Letters
 * already marked are collected from all texts first, so an earlier text cannot take the letter a
 * later one has marked. The result keeps the order and number of the texts.
 */
#include "Mnemonics.h"

#include <QSet>

namespace {
// The letter after a single '&', or a null character.
QChar Marked_Letter(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != u'&')
            continue;
        if (text.at(i + 1) == u'&') {
            // A doubled '&' stands for the character itself, so both are passed over.
            ++i;
            continue;
        }
        return text.at(i + 1).toLower();
    }
    return QChar();
}
} // namespace

QStringList With_Mnemonics(const QStringList &texts)
{
    QSet<QChar> taken;
    for (const QString &text : texts) {
        if (const QChar letter = Marked_Letter(text.section(u'\t', 0, 0)); !letter.isNull())
            taken.insert(letter);
    }
    QStringList result;
    for (const QString &text : texts) {
        const QString label = text.section(u'\t', 0, 0);
        if (label.isEmpty() || !Marked_Letter(label).isNull()) {
            result << text;
            continue;
        }
        qsizetype chosen = -1;
        // The first pass takes only word starts, the second any letter or digit: with S taken,
        // "Save As" becomes "Save &As".
        for (int pass = 0; pass < 2 && chosen < 0; ++pass) {
            for (qsizetype i = 0; i < label.size() && chosen < 0; ++i) {
                const QChar c = label.at(i);
                const bool word_start = i == 0 || !label.at(i - 1).isLetterOrNumber();
                if (c.isLetterOrNumber() && c.unicode() < 128 && (pass == 1 || word_start)
                    && !taken.contains(c.toLower()) && label.at(qMax<qsizetype>(0, i - 1)) != u'&')
                    chosen = i;
            }
        }
        if (chosen < 0) {
            result << text;
            continue;
        }
        taken.insert(label.at(chosen).toLower());
        QString marked = text;
        // The label is the part of the text before the tab, so an index into it fits the whole
        // text too.
        marked.insert(chosen, u'&');
        result << marked;
    }
    return result;
}
