#pragma once

#if defined(__GNUC__) || defined(__clang__)
 // The instance pointer is formed in a base's constructor and destructor, when
 // the dynamic type is still (or again) the base; the cast itself is only an
 // offset and is exactly what the manager needs, so the vptr check is skipped.
 #define QRN_NO_VPTR_CHECK __attribute__ ((no_sanitize ("vptr")))
#else
 #define QRN_NO_VPTR_CHECK
#endif

namespace qrn
{
/**
    A process-wide list of registered objects of one type, guarded by a lock
    (a juce::SpinLock in every use).

    The list keeps registration order and never holds a pointer twice; it does
    not own the objects. Managers are shared through juce::SharedResourcePointer
    (see GloballyManagedInstance), so one exists while any of its instances does.
*/
template <typename I, typename LockType = juce::SpinLock>
class GlobalInstanceManager
{
public:
    GlobalInstanceManager() = default;
    virtual ~GlobalInstanceManager() = default;

    /** Appends the object unless it is already listed. */
    void addInstance (I* instance)
    {
        withListAccess ([&]
        {
            if (std::find (instances.begin(), instances.end(), instance) == instances.end())
                instances.push_back (instance);
        });
    }

    /** Removes the object, keeping the order of the others; no effect when it is not listed. */
    void removeInstance (I* instance)
    {
        withListAccess ([&]
        {
            const auto it = std::find (instances.begin(), instances.end(), instance);

            if (it == instances.end())
                return;

            const auto index = (int) std::distance (instances.begin(), it);
            instances.erase (it);

            // Keep a walk in progress on the object that follows the current one.
            if (walkingThread.load() != nullptr && index <= walkIndex)
                --walkIndex;
        });
    }

    /** True when the object is listed. */
    bool contains (const I* instance) const
    {
        bool found = false;
        withListAccess ([&] { found = std::find (instances.begin(), instances.end(), instance) != instances.end(); });
        return found;
    }

    /** How many objects are listed. */
    size_t getNumInstances() const
    {
        size_t count = 0;
        withListAccess ([&] { count = instances.size(); });
        return count;
    }

    /** Calls fn on every listed object in registration order, holding the lock
        throughout. fn must not block, and must not register or unregister
        objects of this list (it would wait for its own lock); should it do so
        anyway, the change is made without the lock and the walk carries on
        past it without skipping or repeating an object. */
    template <typename Fn>
    void forEachInstance (Fn&& fn)
    {
        if (isWalkingOnThisThread())
        {
            jassertfalse; // a walk inside a walk of the same list
            return;
        }

        const typename LockType::ScopedLockType sl (lock);
        walkingThread.store (juce::Thread::getCurrentThreadId());
        const juce::ScopeGuard endWalk { [this] { walkingThread.store (nullptr); } };

        for (walkIndex = 0; walkIndex < (int) instances.size(); ++walkIndex)
            fn (*instances[(size_t) walkIndex]);
    }

    /** Guards `instances`. */
    mutable LockType lock;

    /** The registered objects, in order of registration; not owned. */
    std::vector<I*> instances;

private:
    bool isWalkingOnThisThread() const noexcept
    {
        return walkingThread.load() == juce::Thread::getCurrentThreadId();
    }

    template <typename Fn>
    void withListAccess (Fn&& fn) const
    {
        if (isWalkingOnThisThread())
        {
            // Called from inside forEachInstance on the same thread: the lock is
            // already held here, and taking it again would never return.
            jassertfalse;
            fn();
            return;
        }

        const typename LockType::ScopedLockType sl (lock);
        fn();
    }

    std::atomic<juce::Thread::ThreadID> walkingThread { nullptr };
    int walkIndex = 0;

    JUCE_DECLARE_NON_COPYABLE (GlobalInstanceManager)
};

//==============================================================================
/**
    Base of an object that belongs to the process-wide list of M for its lifetime.

    I is the registered type (the class that derives from this base) and M its
    manager, a GlobalInstanceManager of I. The manager is a reference-counted
    shared resource: the first object creates it, the last one's destruction
    deletes it, and a later object gets a fresh one.

    With registerAtConstruction true the object joins the list in this base's
    constructor. With false the derived class joins it itself with
    registerWithManager() once everything the manager may call on it is built,
    and leaves it with unregisterFromManager() before anything of it is torn
    down; the timed actions use that form, so that no tick reaches a half-built
    or half-destroyed object. Registration and unregistration happen on the
    message thread.
*/
template <typename I, typename M, bool registerAtConstruction = true>
class GloballyManagedInstance
{
public:
    virtual ~GloballyManagedInstance()
    {
        if (registered)
        {
            // With late registration the derived class must have left the list in
            // its own destructor: by now the parts the manager calls are gone.
            jassert (registerAtConstruction || ! manager->contains (registeredInstance));
            unregisterFromManager();
        }
    }

    /** Removes this object from the manager's list now; it keeps its share of
        the manager. No effect when it is not listed. */
    void unregisterFromManager()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        if (registeredInstance != nullptr)
            manager->removeInstance (registeredInstance);
    }

    /** The process-wide manager this object holds a share of. */
    M& getManager() const noexcept { return *manager; }

    /** True once the object has been added to the manager's list. */
    bool isRegistered() const noexcept { return registered; }

protected:
    GloballyManagedInstance()
    {
        if constexpr (registerAtConstruction)
            registerWithManager();
    }

    /** Appends this object to the manager's list (once). */
    void registerWithManager()
    {
        JUCE_ASSERT_MESSAGE_THREAD
        registeredInstance = asInstance();
        registered = true;
        manager->addInstance (registeredInstance);
    }

private:
    QRN_NO_VPTR_CHECK I* asInstance() noexcept { return static_cast<I*> (this); }

    juce::SharedResourcePointer<M> manager;
    bool registered = false;
    I* registeredInstance = nullptr;

    JUCE_DECLARE_NON_COPYABLE (GloballyManagedInstance)
};
} // namespace qrn
