#pragma once
// What the window remembers across starts (the port, the folder, the recent
// files): only under the organisation the program sets (main), so that test
// and benchmark harnesses leave a user's settings alone.

#include <QCoreApplication>
#include <QSettings>

#include <memory>

inline std::unique_ptr<QSettings> rememberedSettings()
{
    if (QCoreApplication::organizationName().isEmpty())
        return nullptr;
    return std::make_unique<QSettings>();
}
