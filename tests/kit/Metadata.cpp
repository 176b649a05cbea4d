/*
 * Turns a database's schema into text lines that can be compared. Each query in kQueries reads one
 * kind of object from the system tables, leaves system objects out, and builds one finished string
 * per row in a single column. metadata() runs the queries in array order and sorts all the lines,
 * so the result does not depend on the order of queries or rows. metadataDifference compares two
 * such lists as sets of lines and reports what only one side has, and it also reports lists that
 * differ only in how often a line appears.
 */
#include "kit/Metadata.h"

#include "kit/Sql.h"

#include <QSet>

namespace vz::test {

namespace {

// Text sources are blobs, which the wrapper does not read: they come as long strings.
const char *const kQueries[] = {
    "select 'relation ' || trim(rdb$relation_name) || ' type=' || coalesce(rdb$relation_type, 0)"
    " || ' owner=' || trim(rdb$owner_name)"
    " || ' view=' || coalesce(cast(rdb$view_source as varchar(8000)), '')"
    " from rdb$relations where coalesce(rdb$system_flag, 0) = 0",

    "select 'field ' || trim(rf.rdb$relation_name) || '.' || trim(rf.rdb$field_name)"
    " || ' position=' || rf.rdb$field_position"
    " || ' type=' || f.rdb$field_type || '/' || coalesce(f.rdb$field_sub_type, 0)"
    " || ' length=' || coalesce(f.rdb$field_length, 0) || '/' || coalesce(f.rdb$character_length, "
    "0)"
    " || ' precision=' || coalesce(f.rdb$field_precision, 0) || '/' || coalesce(f.rdb$field_scale, "
    "0)"
    " || ' charset=' || coalesce(f.rdb$character_set_id, -1)"
    " || ' collation=' || coalesce(rf.rdb$collation_id, f.rdb$collation_id, -1)"
    " || ' notnull=' || coalesce(rf.rdb$null_flag, f.rdb$null_flag, 0)"
    " || ' domain=' || iif(f.rdb$field_name starting with 'RDB$', '', trim(f.rdb$field_name))"
    " || ' default=' || coalesce(cast(coalesce(rf.rdb$default_source, f.rdb$default_source)"
    "      as varchar(4000)), '')"
    " || ' computed=' || coalesce(cast(f.rdb$computed_source as varchar(4000)), '')"
    " from rdb$relation_fields rf"
    " join rdb$fields f on f.rdb$field_name = rf.rdb$field_source"
    " join rdb$relations r on r.rdb$relation_name = rf.rdb$relation_name"
    " where coalesce(r.rdb$system_flag, 0) = 0",

    "select 'index ' || trim(rdb$index_name) || ' on ' || trim(rdb$relation_name)"
    " || ' unique=' || coalesce(rdb$unique_flag, 0) || ' descending=' || coalesce(rdb$index_type, "
    "0)"
    " || ' inactive=' || coalesce(rdb$index_inactive, 0)"
    " || ' references=' || coalesce(trim(rdb$foreign_key), '')"
    " || ' expression=' || coalesce(cast(rdb$expression_source as varchar(8000)), '')"
    " from rdb$indices where coalesce(rdb$system_flag, 0) = 0",

    "select 'segment ' || trim(s.rdb$index_name) || ' ' || s.rdb$field_position || ' '"
    " || trim(s.rdb$field_name)"
    " from rdb$index_segments s join rdb$indices i on i.rdb$index_name = s.rdb$index_name"
    " where coalesce(i.rdb$system_flag, 0) = 0",

    // NOT NULL constraints get numbered names: the fields' lines hold them.
    "select 'constraint ' || trim(rdb$constraint_name) || ' ' || trim(rdb$constraint_type)"
    " || ' on ' || trim(rdb$relation_name) || ' index=' || coalesce(trim(rdb$index_name), '')"
    " from rdb$relation_constraints"
    " where rdb$constraint_type <> 'NOT NULL' and rdb$relation_name not starting with 'RDB$'",

    "select 'reference ' || trim(rdb$constraint_name) || ' to ' || trim(rdb$const_name_uq)"
    " || ' update=' || trim(rdb$update_rule) || ' delete=' || trim(rdb$delete_rule)"
    " from rdb$ref_constraints",

    // A check runs as numbered triggers, one for inserts and one for updates, of one text.
    "select distinct 'check ' || trim(c.rdb$constraint_name) || ' '"
    " || cast(t.rdb$trigger_source as varchar(8000))"
    " from rdb$check_constraints c join rdb$triggers t on t.rdb$trigger_name = c.rdb$trigger_name"
    " join rdb$relation_constraints r on r.rdb$constraint_name = c.rdb$constraint_name"
    " where r.rdb$constraint_type = 'CHECK'",

    "select 'trigger ' || trim(t.rdb$trigger_name) || ' on ' || "
    "coalesce(trim(t.rdb$relation_name), '')"
    " || ' type=' || t.rdb$trigger_type || ' position=' || t.rdb$trigger_sequence"
    " || ' inactive=' || coalesce(t.rdb$trigger_inactive, 0)"
    " || ' source=' || coalesce(cast(t.rdb$trigger_source as varchar(8000)), '')"
    " from rdb$triggers t where coalesce(t.rdb$system_flag, 0) = 0"
    " and not exists (select 1 from rdb$check_constraints c"
    "                 where c.rdb$trigger_name = t.rdb$trigger_name)",

    "select 'sequence ' || trim(rdb$generator_name) || ' start=' || coalesce(rdb$initial_value, 0)"
    " || ' step=' || coalesce(rdb$generator_increment, 1)"
    " from rdb$generators where coalesce(rdb$system_flag, 0) = 0",

    // The engine's own objects and the checks' triggers keep theirs out.
    "select 'grant ' || trim(rdb$privilege) || ' on ' || trim(rdb$relation_name)"
    " || coalesce('.' || trim(rdb$field_name), '') || ' type=' || rdb$object_type"
    " || ' to ' || trim(rdb$user) || ' type=' || rdb$user_type"
    " || ' option=' || coalesce(rdb$grant_option, 0) || ' by ' || trim(rdb$grantor)"
    " from rdb$user_privileges"
    " where rdb$relation_name not starting with 'RDB$' and rdb$relation_name not starting with "
    "'MON$'"
    " and rdb$relation_name not starting with 'SEC$' and rdb$user not starting with 'CHECK_'",
};

} // namespace

QStringList metadata(fb::Attachment &att)
{
    QStringList lines;
    // In SQL, joining text with NULL yields NULL, so every optional part in the queries goes
    // through coalesce; otherwise one missing value would blank the whole line.
    for (const char *query : kQueries) {
        // Only column 0 is read; QList::value gives a null QVariant, and so an empty string, if a
        // row has no columns.
        for (const QVariantList &row : Sql::rows(att, QString::fromLatin1(query)))
            lines << row.value(0).toString();
    }
    // Sorting keeps duplicate lines, so the list compares the same whatever order the engine
    // returns rows in.
    lines.sort();
    return lines;
}

QString metadataDifference(const QStringList &expected, const QStringList &actual)
{
    // The sets answer membership only: lines that repeat collapse into one entry, which is why the
    // count is checked below.
    const QSet<QString> a(expected.cbegin(), expected.cend());
    const QSet<QString> b(actual.cbegin(), actual.cend());
    QStringList out;
    // The loops walk the lists rather than the sets, so the output keeps the input order, which is
    // sorted when the input comes from metadata().
    for (const QString &line : expected) {
        if (!b.contains(line))
            out << QStringLiteral("- ") + line;
    }
    for (const QString &line : actual) {
        if (!a.contains(line))
            out << QStringLiteral("+ ") + line;
    }
    // Example: expected {A, A, B} and actual {A, B}. Every line is in the other set, so out is
    // empty, but the sizes differ, giving "the same lines, 3 and 2 of them".
    if (out.isEmpty() && expected.size() != actual.size())
        out << QStringLiteral("the same lines, %1 and %2 of them")
                   .arg(expected.size())
                   .arg(actual.size());
    // One line per difference; an empty string means the lists are equal.
    return out.join(u'\n');
}

} // namespace vz::test
