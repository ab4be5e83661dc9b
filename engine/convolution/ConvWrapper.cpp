/*
 * Sends tail jobs to the worker while attached; otherwise the calling thread computes them at
 * once.
 */
#include "engine/convolution/ConvWrapper.h"

ConvWrapper::ConvWrapper (std::shared_ptr<TailWorker> w) : worker (std::move (w))
{
    // Stays false without a worker or when attach refuses, which selects the synchronous path.
    attached = worker != nullptr && worker->attach (*this);
}

ConvWrapper::ConvWrapper (ThreadStarter* starter) : ConvWrapper (std::make_shared<TailWorker> (starter)) {}

ConvWrapper::~ConvWrapper()
{
    stopWorker();
}

void ConvWrapper::stopWorker()
{
    if (attached)
        worker->detach (*this);
    // Makes a second call harmless, so a subclass destructor can call this before the base one
    // does.
    attached = false;
}

ConvWrapper::WorkerKind ConvWrapper::getWorkerKind() const noexcept
{
    return attached ? worker->getWorkerKind() : WorkerKind::none;
}

void ConvWrapper::startBackgroundProcessing()
{
    if (attached)
        worker->request (*this);
    else
        doBackgroundProcessing();
}

void ConvWrapper::waitForBackgroundProcessing()
{
    // Also after leaving the worker: a job requested before is then taken here.
    if (worker != nullptr)
        worker->finish (*this);
}
