#pragma once

#include <QCoreApplication>

// The translation context of the General pane's texts, which the pane and its
// service sections share.
struct GeneralPaneText {
    Q_DECLARE_TR_FUNCTIONS(GeneralPaneText)
};
