// npm's onvif client choosing an imaging preset: the current one, a set,
// the current one again. Prints them as one JSON line.
//   node npm_presets.js MODULES_DIR PORT USER PASSWORD TOKEN
'use strict';
const path = require('path');
const [modules, port, username, password, token] = process.argv.slice(2);
const onvif = require(path.join(modules, 'onvif'));

setTimeout(() => { console.error('watchdog: no answer within 60 s'); process.exit(3); }, 60000).unref();

function call(cam, name, ...args) {
	return new Promise((resolve, reject) => {
		cam[name](...args, (err, data) => (err ? reject(new Error(name + ': ' + err.message)) : resolve(data)));
	});
}

async function main() {
	const cam = new onvif.Cam({hostname: '127.0.0.1', port: Number(port), username, password, timeout: 15000,
		autoconnect: false});
	await new Promise((resolve, reject) => cam.connect((err) => (err ? reject(err) : resolve())));
	const before = await call(cam, 'getCurrentImagingPreset', {});
	await call(cam, 'setCurrentImagingPreset', {presetToken: token});
	const after = await call(cam, 'getCurrentImagingPreset', {});
	console.log(JSON.stringify({before: before.$.token, after: after.$.token, name: after.name}));
}

main().catch((e) => { console.error(e.message); process.exit(1); });
