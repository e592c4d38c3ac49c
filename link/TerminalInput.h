#pragma once

#include <QString>
#include <QStringList>

// The command field's text as the commands it stands for. Text without a line end is one
// command, sent as typed (an empty field is a bare carriage return). Pasted text with line ends
// ("\r\n", "\r" or "\n", in any mix) is one command per non-empty line, in order; when every
// line is empty it is one bare carriage return, like an empty field.
QStringList TerminalCommands(const QString &text);

// Why the commands cannot be sent, naming the line when there are several; empty when every one
// can go on the wire. One bad line stops them all: half a pasted sequence is never sent.
QString TerminalCommandsFault(const QStringList &commands);
