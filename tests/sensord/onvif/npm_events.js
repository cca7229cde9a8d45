// npm's onvif pull-point client: subscribes, says so on one line, then
// pulls until it hears a settings change and prints it as one JSON line.
//   node npm_events.js MODULES_DIR PORT USER PASSWORD
'use strict';
const path = require('path');
const [modules, port, username, password] = process.argv.slice(2);
const onvif = require(path.join(modules, 'onvif'));

setTimeout(() => { console.error('watchdog: nothing heard within 50 s'); process.exit(3); }, 50000).unref();

function call(cam, name, ...args) {
	return new Promise((resolve, reject) => {
		cam[name](...args, (err, data) => (err ? reject(new Error(name + ': ' + err.message)) : resolve(data)));
	});
}

function items(msg, part) {
	const list = msg.message.message[part] && msg.message.message[part].simpleItem;
	const out = {};
	for (const i of [].concat(list || [])) out[i.$.Name] = i.$.Value;
	return out;
}

async function main() {
	const cam = new onvif.Cam({hostname: '127.0.0.1', port: Number(port), username, password, timeout: 15000,
		autoconnect: false});
	await new Promise((resolve, reject) => cam.connect((err) => (err ? reject(err) : resolve())));
	await call(cam, 'createPullPointSubscription');
	console.log('subscribed');
	let states = 0;
	for (let round = 0; round < 10; round++) {
		const data = await call(cam, 'pullMessages', {});
		for (const msg of [].concat((data && data.notificationMessage) || [])) {
			const topic = (msg.topic._ || msg.topic).trim();
			if (msg.message.message.$.PropertyOperation === 'Initialized') states++;
			if (topic === 'sns:ImagingSettings/Changed') {
				console.log(JSON.stringify({topic, parameters: items(msg, 'data').Parameters, states}));
				await call(cam, 'unsubscribe');
				return;
			}
		}
	}
	throw new Error('no settings change in 10 pulls');
}

main().catch((e) => { console.error(e.stack || e.message); process.exit(1); });
