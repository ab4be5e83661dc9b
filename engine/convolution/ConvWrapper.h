#pragma once

#include "engine/convolution/TailWorker.h"
#include "engine/convolution/fftconvolver/TwoStageFFTConvolver.h"

#include <cstdint>
#include <memory>

/** A two-stage FFT convolver for one channel whose tail work runs on a TailWorker thread: the worker of its
    effect instance, shared with the instance's other convolvers, or one of its own.

    At the end of a tail period the audio thread collects the job it requested one period earlier (taking it
    when the worker has not started it, waiting when the worker is running it) and requests the next one, so a
    late or missing thread costs time but never hangs the audio.

    Construction, init, reset and destruction allocate and lock: never on the audio thread. The destructor
    leaves the worker, waiting for a job of this convolver that it is running. */
class ConvWrapper : public fftconvolver::TwoStageFFTConvolver, private TailWorker::Client
{
public:
    using ThreadStarter = TailWorker::ThreadStarter;
    using WorkerKind = TailWorker::WorkerKind;

    /** Runs its tail jobs on the given worker. */
    explicit ConvWrapper (std::shared_ptr<TailWorker> worker);

    /** Runs its tail jobs on a worker of its own, started by the starter (the system's when null). */
    explicit ConvWrapper (ThreadStarter* starter = nullptr);

    ~ConvWrapper() override;

    /** Leaves the worker, waiting for a job of this convolver that it is running; from then on every job is
        computed by the caller of process. A subclass that overrides doBackgroundProcessing calls this in its
        own destructor. */
    void stopWorker();

    WorkerKind getWorkerKind() const noexcept;

    using TailWorker::Client::getJobsByCaller;
    using TailWorker::Client::getJobsByWorker;
    using TailWorker::Client::getWaits;

protected:
    void startBackgroundProcessing() override;
    void waitForBackgroundProcessing() override;

private:
    void runJob() override { doBackgroundProcessing(); }

    std::shared_ptr<TailWorker> worker;
    bool attached = false;
};
