// A Node.js collaborator: runs the requests of the JSON file named by the first
// argument, in order, on one runtime over Node's Yjs, and prints the last reply.
import { readFileSync } from 'node:fs'
import { Y, runtime } from './loadRuntime.mjs'

const peer = runtime.createRuntime(Y)
let reply = null
for (const request of JSON.parse(readFileSync(process.argv[2], 'utf8'))) reply = peer.handle(request)
process.stdout.write(JSON.stringify(reply))
