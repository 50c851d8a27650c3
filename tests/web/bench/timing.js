// Timing for the benchmark scripts: the median (and fastest) of some runs.
"use strict";

function timed(run, rounds = 7) {
  const times = [];
  let result;
  for (let i = 0; i < rounds; i++) {
    const start = process.hrtime.bigint();
    result = run();
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(times.length / 2)], first: times[0], result };
}

module.exports = { timed };
