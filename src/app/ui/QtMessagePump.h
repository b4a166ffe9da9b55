#pragma once

#include "core/AppContext.h"

#include <QCoreApplication>

// Lets pending window messages run during long operations.
class QtMessagePump : public MessagePump {
public:
    void processMessages() override { QCoreApplication::processEvents(); }
};
