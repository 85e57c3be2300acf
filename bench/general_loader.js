// The general GTFS loader the service is compared with: the npm package gtfs-utils reading the
// same feed folder (its files sorted as it requires), building its stop index (readStops) and its
// schedules (computeSchedules: every trip's stop sequence and times, merged by signature), the
// closest thing it has to the service's stop patterns. Prints the same line as gtfs_bench load.
//   node bench/general_loader.js MODULES_DIR SORTED_FEED_DIR
'use strict'
const path = require('path')
const [modules, dir] = process.argv.slice(2).map((p) => path.resolve(p))
const readCsv = require(path.join(modules, 'gtfs-utils/read-csv'))
const readStops = require(path.join(modules, 'gtfs-utils/read-stops'))
const computeSchedules = require(path.join(modules, 'gtfs-utils/compute-schedules'))

const readFile = (name) => readCsv(path.join(dir, name + '.txt'))

const main = async () => {
  const t0 = process.hrtime.bigint()
  const stops = await readStops(readFile)
  const schedules = await computeSchedules(readFile)
  let count = 0
  for await (const _ of schedules.keys()) count++
  let stopCount = 0
  for await (const _ of stops.keys()) stopCount++
  const ms = Number(process.hrtime.bigint() - t0) / 1e6
  const peakMb = process.resourceUsage().maxRSS / 1024
  console.log(`load_ms ${ms.toFixed(0)} peak_rss_mb ${peakMb.toFixed(1)} stops ${stopCount} schedules ${count}`)
}
main().catch((err) => {
  console.error(err)
  process.exit(1)
})
