#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// A CGATS file as ArgyllCMS writes its .ti3: the file type, the keywords' values, the data
// format's field names and one row of values per set, read back to check what was written.
struct Ti3Table {
    bool ok = false;
    QString error;                   // "line N: why"
    QString type;                    // "CTI3"
    QMap<QString, QString> keywords; // values unquoted
    QStringList fields;
    QVector<QStringList> rows; // as many values as fields, unquoted

    // The value of `field` in `row` as a number; NaN when there is no such field or number.
    double number(int row, const QString &field) const;
};

Ti3Table ParseTi3(const QByteArray &data);
