// Loading a container with a large OBJ (>= 1 million vertices) into a mesh, beside inflate alone
// (libdeflate, zlib and ISA-L) and beside tinyobjloader parsing the same text. Ends with one line
// per comparison: "ratio NAME VALUE" = time of ours / time of the other.

#include "platform/ObjReader.h"
#include "scene/Container.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <tiny_obj_loader.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#ifdef MIRRA_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

namespace {

// Shared by every benchmark: the plain OBJ text, the same text scrambled and packed, the file that
// packed copy is written to, and a length taken from the container's first four bytes.
struct Fixture {
    std::string text;       // plain OBJ
    std::string container;  // packed with the head501 rule
    std::filesystem::path path;
    // Read from the container's head in host byte order; the inflate benches size their output
    // buffer to it and all benches report throughput against it.
    uint32_t length = 0;
};

Fixture& fixture() {
    // Built once, on the first call, by the lambda; main calls it before any timing so that
    // generating the text and writing the file are never measured.
    static Fixture f = [] {
        Fixture x;
        // A grid of (n+1)^2 vertices with texture coordinates and two triangles per cell.
        const int n = std::getenv("BENCH_GRID") ? std::atoi(std::getenv("BENCH_GRID")) : 1024;
        // A fixed seed gives the same jitter, and so the same text and container, on every run.
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> jitter(-0.004f, 0.004f);
        std::string& t = x.text;
        // About 80 bytes per vertex covers its "v", "vt" and face lines; with n = 1024 that
        // reserves about 84 MB.
        t.reserve(size_t(n + 1) * (n + 1) * 80);
        t += "# generated grid\no body\n";
        char line[256];
        // Vertices are written row by row, so grid point (i, j) is vertex j*(n+1)+i; x spans
        // -50..50 and y spans 0..170, each with ±0.004 jitter, and z is a bump within ±10.
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                const float u = float(i) / n, v = float(j) / n;
                std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", u * 100 - 50 + jitter(rng),
                              v * 170 + jitter(rng), 10 * std::sin(u * 6.28f) * std::cos(v * 3.14f));
                t += line;
            }
        // Texture coordinates follow the same order, so each vertex and its texture coordinate
        // share one OBJ index.
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                std::snprintf(line, sizeof line, "vt %.6f %.6f\n", float(i) / n, float(j) / n);
                t += line;
            }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // OBJ indices start at 1, hence the +1. For n = 1024 and cell (0, 0): a = 1, b =
                // 2, c = 1026, d = 1027, giving the triangles 1-2-1027 and 1-1027-1026.
                const int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 1, d = c + 1;
                std::snprintf(line, sizeof line, "f %d/%d %d/%d %d/%d\nf %d/%d %d/%d %d/%d\n", a, a, b, b, d, d, a,
                              a, d, d, c, c);
                t += line;
            }
        // The parse benches read the plain text; the load and container benches read the
        // scrambled, packed copy from the file.
        std::string scrambled = t;
        mirra::ScramblePayload(scrambled, mirra::LineRule::Head501);
        x.container = mirra::PackContainerBytes(scrambled, 6);
        // stream() skips these same four bytes, so the inflate benches start at the compressed
        // data.
        std::memcpy(&x.length, x.container.data(), 4);
        x.path = std::filesystem::temp_directory_path() / "mirra_bench_body.mz";
        std::ofstream(x.path, std::ios::binary).write(x.container.data(), std::streamsize(x.container.size()));
        return x;
    }();
    return f;
}

// CPU seconds of the whole process (all threads): on a shared machine the wall time of a
// two-thread load depends on what else runs, its CPU time does not.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// CPU seconds per iteration, keyed by benchmark name. BM_InflateContainer and BM_LoadMirra fill
// it, and main reads it after all runs.
std::map<std::string, double>& cpuPerIteration() {
    static std::map<std::string, double> m;
    return m;
}

std::string_view stream() { return std::string_view(fixture().container).substr(4); }

void BM_InflateLibdeflate(benchmark::State& state) {
    // The output buffer and the decompressor are made outside the loop, so each iteration times
    // only the inflate.
    std::string out(fixture().length, '\0');
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        size_t got = 0;
        const auto r = libdeflate_zlib_decompress(d, stream().data(), stream().size(), out.data(), out.size(), &got);
        if (r != LIBDEFLATE_SUCCESS) state.SkipWithError("libdeflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    libdeflate_free_decompressor(d);
    // Counting the inflated length rather than the input gives every benchmark the same byte
    // figure, so their throughputs compare.
    state.SetBytesProcessed(int64_t(state.iterations()) * fixture().length);
}

void BM_InflateZlib(benchmark::State& state) {
    std::string out(fixture().length, '\0');
    for (auto _ : state) {
        // uncompress overwrites len with the size it produced, so len is reset to the buffer size
        // on each iteration.
        uLongf len = out.size();
        if (uncompress(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(stream().data()),
                       stream().size()) != Z_OK)
            state.SkipWithError("zlib failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fixture().length);
}

#ifdef MIRRA_HAVE_ISAL
void BM_InflateIsal(benchmark::State& state) {
    std::string out(fixture().length, '\0');
    for (auto _ : state) {
        inflate_state s;
        isal_inflate_init(&s);
        // ISAL_ZLIB makes ISA-L read the zlib header and trailer as well, so it decodes the same
        // stream as libdeflate and zlib.
        s.crc_flag = ISAL_ZLIB;
        s.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(stream().data()));
        s.avail_in = uint32_t(stream().size());
        s.next_out = reinterpret_cast<uint8_t*>(out.data());
        s.avail_out = uint32_t(out.size());
        // A stateless inflate needs all input and room for all output in one call; both are given
        // here.
        if (isal_inflate_stateless(&s) != ISAL_DECOMP_OK) state.SkipWithError("isa-l failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fixture().length);
}
#endif

// Inflating the container alone as the program does it: read the file, inflate into a new buffer.
void BM_InflateContainer(benchmark::State& state) {
    // The CPU time of all iterations is divided by their count, and it includes every thread of
    // the process.
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        // Each iteration reads the file and inflates into a new string, as the program does.
        std::string payload = mirra::UnpackContainerToMemory(fixture().path);
        benchmark::DoNotOptimize(payload.data());
    }
    cpuPerIteration()["inflate_container"] = (processCpuSeconds() - cpu0) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * fixture().length);
}

void BM_LoadMirra(benchmark::State& state) {
    // The mesh is reused across iterations; its vertex count after the last one is reported as the
    // "vertices" counter.
    mirra::MeshData mesh;
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        std::string error;
        if (!mirra::LoadMeshFromContainer(fixture().path, mesh, mirra::LineRule::Head501, &error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(mesh.positions.data());
    }
    cpuPerIteration()["load_mirra"] = (processCpuSeconds() - cpu0) / double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * fixture().length);
    state.counters["vertices"] = double(mesh.positions.size());
}

void BM_ParseMirra(benchmark::State& state) {
    mirra::MeshData mesh;
    for (auto _ : state) {
        // This parses the plain text with no inflate or unscrambling, and is set beside
        // tinyobjloader on the same text.
        if (!mirra::ParseObj(fixture().text, mesh)) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(mesh.positions.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fixture().length);
}

void BM_ParseTinyobj(benchmark::State& state) {
    for (auto _ : state) {
        tinyobj::ObjReaderConfig config;
        // The grid's faces are already triangles, so triangulation would add no work.
        config.triangulate = false;
        config.vertex_color = false;
        tinyobj::ObjReader reader;
        if (!reader.ParseFromString(fixture().text, "", config)) state.SkipWithError("tinyobjloader failed");
        benchmark::DoNotOptimize(reader.GetAttrib().vertices.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fixture().length);
}

class Collector : public benchmark::ConsoleReporter {
public:
    // Each run without an error is kept under its name. The values are in the unit each benchmark
    // registered (all milliseconds here), which is why the ratios in main need no conversion.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (!r.error_occurred) seconds[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

// Returns the number after the first line that begins with field, in kB, or -1 when no line
// matches.
long rssKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

// Peak resident memory of one load beyond what was resident before it.
void measurePeakMemory() {
    const Fixture& f = fixture();
    // Without the reset, the peak would still hold the fixture built just before.
    std::ofstream("/proc/self/clear_refs") << "5";  // reset the peak to the current size
    const long before = rssKiB("VmRSS:");
    {
        mirra::MeshData mesh;
        std::string error;
        mirra::LoadMeshFromContainer(f.path, mesh, mirra::LineRule::Head501, &error);
        // The peak is read while the mesh is still alive, so it includes the finished mesh.
        const long peak = rssKiB("VmHWM:");
        // This counts only the elements of the arrays, not their spare capacity.
        const double meshMiB = double(mesh.positions.size() * sizeof(mirra::Vec3) +
                                      mesh.texcoords.size() * sizeof(mirra::Vec2) +
                                      mesh.normals.size() * sizeof(mirra::Vec3) +
                                      mesh.corners.size() * sizeof(mirra::FaceCorner) +
                                      mesh.faceStart.size() * sizeof(uint32_t)) /
                               1048576.0;
        const double containerMiB = double(f.container.size()) / 1048576.0;
        const double payloadMiB = double(f.length) / 1048576.0;
        std::printf("memory: peak of one load %.1f MiB; container %.1f + payload %.1f + mesh %.1f = %.1f MiB\n",
                    (peak - before) / 1024.0, containerMiB, payloadMiB, meshMiB,
                    containerMiB + payloadMiB + meshMiB);
        // A value above 1 means that one load held more memory at once than container, payload and
        // mesh together.
        std::printf("ratio peak_memory_vs_parts %.2f\n",
                    (peak - before) / 1024.0 / (containerMiB + payloadMiB + meshMiB));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Fixture& f = fixture();
    std::printf("OBJ text %.1f MB, container %.1f MB\n", f.length / 1e6, f.container.size() / 1e6);
    measurePeakMemory();

    benchmark::RegisterBenchmark("inflate_libdeflate", BM_InflateLibdeflate)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("inflate_zlib", BM_InflateZlib)->Unit(benchmark::kMillisecond);
#ifdef MIRRA_HAVE_ISAL
    benchmark::RegisterBenchmark("inflate_isal", BM_InflateIsal)->Unit(benchmark::kMillisecond);
#endif
    benchmark::RegisterBenchmark("inflate_container", BM_InflateContainer)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("load_mirra", BM_LoadMirra)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("parse_mirra", BM_ParseMirra)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("parse_tinyobjloader", BM_ParseTinyobj)->Unit(benchmark::kMillisecond);
    // Initialize parses the benchmark flags, such as a filter. A benchmark filtered out leaves no
    // entry in collector.seconds.
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    auto& s = collector.seconds;
    // A line is printed only when both runs finished without an error and the other time is
    // positive; otherwise that ratio is left out.
    auto ratio = [&](const char* name, const char* ours, const char* other) {
        if (s.count(ours) && s.count(other) && s[other] > 0) std::printf("ratio %s %.2f\n", name, s[ours] / s[other]);
    };
    ratio("load_vs_tinyobjloader", "load_mirra", "parse_tinyobjloader");
    ratio("parse_vs_tinyobjloader", "parse_mirra", "parse_tinyobjloader");
    // The load inflates with ISA-L, chosen by the libdeflate_vs_isal figure below.
#ifdef MIRRA_HAVE_ISAL
    ratio("load_vs_inflate", "load_mirra", "inflate_isal");
#else
    ratio("load_vs_inflate", "load_mirra", "inflate_libdeflate");
#endif
    // The same load beside the program's own inflate of the container (file read, new buffer).
    ratio("load_vs_inflate_container", "load_mirra", "inflate_container");
    // CPU time beside CPU time, which a busy shared machine does not skew as it can skew wall
    // time.
    const auto& cpu = cpuPerIteration();
    if (cpu.count("load_mirra") && cpu.count("inflate_container") && cpu.at("inflate_container") > 0)
        std::printf("ratio load_vs_inflate_container_cpu %.2f\n", cpu.at("load_mirra") / cpu.at("inflate_container"));
    ratio("libdeflate_vs_zlib", "inflate_libdeflate", "inflate_zlib");
#ifdef MIRRA_HAVE_ISAL
    ratio("libdeflate_vs_isal", "inflate_libdeflate", "inflate_isal");
#endif
    // The container file was written by fixture(); nothing reads it after the benchmarks.
    std::filesystem::remove(f.path);
    return 0;
}
