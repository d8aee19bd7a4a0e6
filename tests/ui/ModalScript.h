#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QStringList>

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
        SetConfirmHandler([this](QWidget*, const QString& text) {
            questions.append(text);
            return answer;
        });
    }
    ~TModalScript()
    {
        SetMessageBoxHandler(nullptr);
        SetConfirmHandler(nullptr);
    }
    TModalScript(const TModalScript&) = delete;
    TModalScript& operator=(const TModalScript&) = delete;

    QList<Box> boxes;
    // The questions asked, and what the user answers to each.
    QStringList questions;
    bool answer = true;
    // Runs while a box would be open, to see the window as the user sees it then.
    std::function<void()> onBox;
};
