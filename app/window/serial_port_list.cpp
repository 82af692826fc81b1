/*
 * Lists the system's ports as text and path pairs and refills a combo box from such pairs, putting
 * the earlier choice back afterwards.
 */
#include "serial_port_list.h"

#include <QComboBox>
#include <QSerialPortInfo>

SerialPortEntries SystemSerialPorts() {
    SerialPortEntries entries;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString path = info.systemLocation();
        const QString text = info.description().isEmpty()
                                 ? path
                                 : QStringLiteral("%1 (%2)").arg(path, info.description());
        entries.append({text, path});
    }
    return entries;
}

void RefillPortList(QComboBox& list, const SerialPortEntries& entries) {
    const bool first = list.count() == 0;
    const QString shown = list.currentText();
    const int selected = list.currentIndex();
    // Editing the text can leave the index where it was: with "/dev/ttyS0" selected and
    // "/dev/ttyS9" typed over it the two differ, so the text counts as typed.
    const bool typed = selected < 0 || list.itemText(selected) != shown;
    const QString selectedPath = typed ? QString() : list.itemData(selected).toString();

    // Clearing and adding move the current index; blocked signals keep those steps from looking
    // like a choice by the user.
    list.blockSignals(true);
    list.clear();
    for (const auto& [text, path] : entries) {
        list.addItem(text, path);
    }
    if (first) {
        list.setCurrentIndex(list.count() > 0 ? 0 : -1);
    } else if (!typed && list.findData(selectedPath) >= 0) {
        list.setCurrentIndex(list.findData(selectedPath));
    } else {
        // Gone or never listed: the text stays as the user left it.
        list.setCurrentIndex(-1);
        list.setEditText(shown);
    }
    list.blockSignals(false);
}
