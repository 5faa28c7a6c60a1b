// The figures of side-by-side benchmarks: every round measures each party
// (this tool, a widely used peer, a minimal baseline) once per row, and the
// medians over the rounds go out as counters "<row>_tool", "<row>_peer",
// "<row>_baseline" with the rows' titles in the label, separated by '|'.
// bench/table.jq turns them into the suite's table.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace bench {

enum Party { kTool, kPeer, kBaseline };

class Figures {
public:
    // Rows in the order they are first named; `title` may end in ";goal".
    void Add(const std::string& title, Party party, double value) { Row(title).m_Values[party].push_back(value); }

    void Report(benchmark::State& state) const {
        static const char* const kNames[] = {"tool", "peer", "baseline"};
        std::string label;
        for (std::size_t r = 0; r < m_Rows.size(); ++r) {
            label += (r ? "|" : "") + m_Rows[r].m_Title;
            for (int p = 0; p < 3; ++p)
                if (!m_Rows[r].m_Values[p].empty())
                    state.counters[std::to_string(r) + "_" + kNames[p]] = Median(m_Rows[r].m_Values[p]);
        }
        state.SetLabel(label);
    }

private:
    struct SRow {
        std::string m_Title;
        std::vector<double> m_Values[3];
    };

    SRow& Row(const std::string& title) {
        for (SRow& row : m_Rows)
            if (row.m_Title == title) return row;
        m_Rows.push_back(SRow{title, {}});
        return m_Rows.back();
    }

    static double Median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }

    std::vector<SRow> m_Rows;
};

}  // namespace bench
