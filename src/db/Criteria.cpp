/*
 * Parses a filter text into terms with a small cursor reader and compares field values against
 * those terms. parse reads a name, an operator and a value for each term for as long as an AND
 * follows, then fails if any text is left. A "?" term gets the next parameter index and takes its
 * value only in valueOf.
 */
#include "db/Criteria.h"

#include "platform/RuntimeError.h"

namespace {

// Each parse failure, and a missing parameter, raises InvalidArgument with no further detail.
[[noreturn]] void bad() {
    throw RuntimeError(RuntimeError::InvalidArgument);
}

class Reader {
public:
    explicit Reader(QStringView t) : m_t(t) {}
    void blanks() {
        while (m_i < m_t.size() && m_t[m_i].isSpace())
            ++m_i;
    }
    bool atEnd() {
        blanks();
        return m_i >= m_t.size();
    }
    QChar peek() const { return m_i < m_t.size() ? m_t[m_i] : QChar(); }

    QString name() {
        blanks();
        // A bracketed name runs to the first ']' and may hold blanks or operators; an unclosed
        // bracket fails.
        if (peek() == u'[') {
            const qsizetype close = m_t.indexOf(u']', m_i + 1);
            if (close < 0)
                bad();
            const QString n = m_t.mid(m_i + 1, close - m_i - 1).toString();
            m_i = close + 1;
            return n;
        }
        // A bare name stops at a blank or at '=', '<' or '>', so "a=1" splits without blanks; an
        // empty name fails.
        const qsizetype start = m_i;
        while (m_i < m_t.size() && !m_t[m_i].isSpace() && m_t[m_i] != u'=' && m_t[m_i] != u'<' &&
               m_t[m_i] != u'>')
            ++m_i;
        if (m_i == start)
            bad();
        return m_t.mid(start, m_i - start).toString();
    }

    // Answers whether the operator is "<>"; any other, such as a lone '<' or '>', fails.
    bool op() {
        blanks();
        if (peek() == u'=') {
            ++m_i;
            return false;
        }
        if (m_t.mid(m_i).startsWith(u"<>")) {
            m_i += 2;
            return true;
        }
        bad();
    }

    // A literal, or nullopt for "?".
    std::optional<Value> value() {
        blanks();
        if (peek() == u'?') {
            ++m_i;
            return std::nullopt;
        }
        // A doubled quote becomes one: 'it''s' gives it's. A text without its closing quote fails.
        if (peek() == u'\'') {
            QString s;
            ++m_i;
            for (;;) {
                if (m_i >= m_t.size())
                    bad();
                if (m_t[m_i] == u'\'') {
                    if (m_i + 1 < m_t.size() && m_t[m_i + 1] == u'\'') {
                        s += u'\'';
                        m_i += 2;
                        continue;
                    }
                    ++m_i;
                    return Value(s);
                }
                s += m_t[m_i++];
            }
        }
        // An unquoted value runs to the next blank only, so an AND after it needs a blank before
        // it.
        const qsizetype start = m_i;
        while (m_i < m_t.size() && !m_t[m_i].isSpace())
            ++m_i;
        const QStringView word = m_t.mid(start, m_i - start);
        bool whole = false;
        const qint64 n = word.toLongLong(&whole);
        // 5 gives a qint32 and 3000000000 a qint64; a word that is no whole number goes to
        // Value::parseNumber and fails if that finds none.
        if (whole)
            return n >= INT32_MIN && n <= INT32_MAX ? Value(static_cast<qint32>(n)) : Value(n);
        if (auto d = Value::parseNumber(word))
            return Value(*d);
        bad();
    }

    bool keywordAnd() {
        blanks();
        // AND must be followed by a blank, the end or '[', so a name such as ANDY is not taken for
        // the keyword.
        if (m_t.mid(m_i, 3).compare(u"AND", Qt::CaseInsensitive) == 0 &&
            (m_i + 3 >= m_t.size() || m_t[m_i + 3].isSpace() || m_t[m_i + 3] == u'[')) {
            m_i += 3;
            return true;
        }
        return false;
    }

private:
    QStringView m_t;
    qsizetype m_i = 0;
};

} // namespace

Criteria Criteria::parse(QStringView text) {
    Criteria c;
    Reader r(text);
    if (r.atEnd())
        return c;
    do {
        Term t;
        t.name = r.name();
        t.notEqual = r.op();
        if (auto v = r.value())
            t.value = *v;
        else
            t.param = c.m_params++;
        c.m_terms.push_back(std::move(t));
    } while (r.keywordAnd());
    if (!r.atEnd())
        bad();
    return c;
}

const Value& Criteria::valueOf(const Term& t, const Params& params) const {
    if (t.param < 0)
        return t.value;
    // An index beyond the given parameters fails instead of reading past the list.
    if (t.param >= params.size())
        bad();
    return params[t.param];
}

bool Criteria::meets(const Value& field, bool notEqual, const Value& value) {
    // Null on either side fails both "=" and "<>", so even "<>" never selects a Null field.
    if (field.isNull() || value.isNull())
        return false;
    return Value::sameAs(field, value) != notEqual;
}
