/*
 * Maps programmatic identifiers to server factories in one process-wide registry and builds
 * servers on demand. Registering under a name already in use replaces the earlier factory, and
 * create turns every way of failing into ServerUnavailable, so callers catch one type.
 */
#include "automation.h"

namespace plicato::automation {

ServerRegistry& ServerRegistry::instance()
{
    static ServerRegistry registry;
    return registry;
}

void ServerRegistry::registerFactory(const QString& progId, Factory factory)
{
    factories_[progId] = std::move(factory);
}

void ServerRegistry::unregister(const QString& progId)
{
    factories_.erase(progId);
}

bool ServerRegistry::has(const QString& progId) const
{
    return factories_.count(progId) != 0;
}

std::unique_ptr<MailApplication> ServerRegistry::create(const QString& progId) const
{
    const auto it = factories_.find(progId);
    if (it == factories_.end())
        throw ServerUnavailable("Cannot create the object \"" + progId.toStdString()
                                + "\": no such mail-automation server is registered.");
    std::unique_ptr<MailApplication> app;
    try {
        app = it->second();
    } catch (const std::exception& e) {
        // The factory's own message follows the prefix, so the report still names the cause.
        throw ServerUnavailable("Cannot create the object \"" + progId.toStdString() + "\": " + e.what());
    }
    // A factory that returns null also counts as a failure, so a returned server is never null.
    if (!app)
        throw ServerUnavailable("Cannot create the object \"" + progId.toStdString() + "\": the server did not start.");
    return app;
}

}  // namespace plicato::automation
