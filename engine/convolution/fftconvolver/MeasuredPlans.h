#pragma once

namespace fftconvolver
{
/** FFTW's wisdom for the transforms of the convolvers' partitions, measured ahead by tools/fftplans
    (./scripts/measure-fft-plans writes MeasuredPlans.cpp). RealFFT hands it to FFTW before its first plan. */
extern const char* const measuredPlans;
} // namespace fftconvolver
