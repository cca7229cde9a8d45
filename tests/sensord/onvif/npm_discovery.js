// npm's onvif discovery inside the test's network namespace: one probe,
// then the found camera's device service reached with a login. Prints
// what it found as one JSON line.
//   node npm_discovery.js MODULES_DIR USER PASSWORD
'use strict';
const path = require('path');
const [modules, username, password] = process.argv.slice(2);
const onvif = require(path.join(modules, 'onvif'));

setTimeout(() => { console.error('watchdog: nothing within 30 s'); process.exit(3); }, 30000).unref();

onvif.Discovery.on('error', () => {});
onvif.Discovery.probe({timeout: 3000}, (err, cams) => {
	if (err) { console.error('probe: ' + err); process.exit(1); }
	const found = cams.map((c) => ({hostname: c.hostname, port: c.port, path: c.path}));
	if (cams.length !== 1) { console.log(JSON.stringify({found})); return; }
	const cam = cams[0];
	cam.username = username;
	cam.password = password;
	cam.connect((e) => {
		if (e) { console.error('connect: ' + e.message); process.exit(2); }
		cam.getDeviceInformation((e2, info) => {
			if (e2) { console.error('device information: ' + e2.message); process.exit(2); }
			console.log(JSON.stringify({found, model: info.model, profiles: cam.profiles.length}));
		});
	});
});
