// Ours against a Python peer in alternating rounds, each side's wall-clock
// and processor time: ours measured here, the peer's inside its own process
// (its answer to a request is "wall cpu" in milliseconds). On a loaded
// machine the processor times tell the work apart from the waiting.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_cpu.h"
#include "bench/bench_pillow.h"

// Python lines that make the peer keep the memory it frees, as ours keeps
// its pixel blocks (on this machine a fresh page costs about 25 us): the C
// heap keeps and reuses blocks up to 32 MB instead of mapping each afresh,
// and Pillow keeps its image blocks. Then `timed(f)` runs f and answers.
inline const char* const kPeerPreamble = R"PY(
import ctypes, sys, time
ctypes.CDLL(None).mallopt(-3, 32 << 20)  # M_MMAP_THRESHOLD
ctypes.CDLL(None).mallopt(-1, 1 << 30)   # M_TRIM_THRESHOLD
from PIL import Image
Image.core.set_blocks_max(64)
def timed(f):
    t, c = time.perf_counter(), time.process_time()
    f()
    print((time.perf_counter() - t) * 1000, (time.process_time() - c) * 1000, flush=True)
)PY";

struct TTimes {
    double Wall = 0, Cpu = 0;
};

template <class F>
TTimes TimeBoth(F&& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = ProcessCpuMs();
    f();
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(),
            ProcessCpuMs() - c0};
}

inline TTimes AskTimes(TPythonPeer& peer, const std::string& request)
{
    TTimes t;
    if (!peer.Ask(request, t.Wall, t.Cpu)) {
        std::fprintf(stderr, "the Python peer failed on \"%s\"\n", request.c_str());
        std::exit(1);
    }
    return t;
}

// Medians of each side's times and of the rounds' ratios ours / peer.
struct TPaired {
    TTimes Ours, Peer;
    double WallRatio = 0, CpuRatio = 0;
};

// `prepare` (untimed) then `ours`, against `request` to the peer; round i
// puts ours first when i is even. The first `warmup` rounds are not counted.
template <class P, class O>
TPaired Alternate(TPythonPeer& peer, const std::string& request, P&& prepare, O&& ours, int rounds, int warmup = 1)
{
    std::vector<double> ow, oc, pw, pc, rw, rc;
    for (int i = 0; i < rounds + warmup; ++i) {
        TTimes o, p;
        auto oursOnce = [&] {
            prepare();
            return TimeBoth(ours);
        };
        if (i % 2 == 0) {
            o = oursOnce();
            p = AskTimes(peer, request);
        } else {
            p = AskTimes(peer, request);
            o = oursOnce();
        }
        if (i < warmup)
            continue;
        ow.push_back(o.Wall);
        oc.push_back(o.Cpu);
        pw.push_back(p.Wall);
        pc.push_back(p.Cpu);
        rw.push_back(o.Wall / p.Wall);
        rc.push_back(o.Cpu / std::max(p.Cpu, 1e-6));
    }
    auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return {{median(ow), median(oc)}, {median(pw), median(pc)}, median(rw), median(rc)};
}

// "ours W ms (cpu C)  peer W ms (cpu C)  ratio ours/peer wall R cpu R".
inline std::string PairedText(const TPaired& t)
{
    char s[200];
    std::snprintf(s, sizeof s, "ours %8.1f ms (cpu %8.1f)  peer %8.1f ms (cpu %8.1f)  ratio ours/peer wall %.3f cpu %.3f",
                  t.Ours.Wall, t.Ours.Cpu, t.Peer.Wall, t.Peer.Cpu, t.WallRatio, t.CpuRatio);
    return s;
}
