#pragma once

#include <functional>

#include <QList>
#include <QString>

#include "platform/widgets/MessageDlg.h"

// Stands in for every modal box while it lives: the boxes are recorded, not shown.
class TModalScript {
public:
    struct Box {
        TMsgDlgType type;
        QString text;
    };

    TModalScript()
    {
        SetMessageBoxHandler([this](QWidget*, TMsgDlgType type, const QString& text) {
            boxes.append(Box{type, text});
            if (onBox)
                onBox();
        });
    }
    ~TModalScript() { SetMessageBoxHandler(nullptr); }
    TModalScript(const TModalScript&) = delete;
    TModalScript& operator=(const TModalScript&) = delete;

    QList<Box> boxes;
    // Runs while a box would be open, to see the window as the user sees it then.
    std::function<void()> onBox;
};
