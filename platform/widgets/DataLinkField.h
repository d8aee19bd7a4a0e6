#pragma once

#include <string>

#include <QWidget>

#include "platform/adodb/driver/Driver.h"

class QComboBox;
class QLineEdit;

// The editor of one provider property on the connection page of the data-link
// dialog, chosen by the property's kind: a line edit for Text, a masked line
// edit for Password, a line edit with a browse button for File, a line edit
// that takes digits only for Number, an editable combo box of the choices for
// Choice (a value outside the choices stays possible: a data source not listed,
// a value from an older string). An empty field means the provider's default,
// which it shows greyed. The widget's objectName is the property name.
// valueChanged follows every change of the value, typed or set.
class TDataLinkField : public QWidget {
    Q_OBJECT
public:
    TDataLinkField(const adodb::PropertyInfo& property, QWidget* parent);

    const adodb::PropertyInfo& property() const { return property_; }
    std::string value() const;
    void setValue(const std::string& value);

signals:
    void valueChanged();

private slots:
    void browse();

private:
    adodb::PropertyInfo property_;
    QLineEdit* edit_ = nullptr;
    QComboBox* combo_ = nullptr;
};
